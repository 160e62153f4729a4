unit MathUtil;

interface

uses StrUtil;

const
  Answer = 42;

type
  TPair = record
    A, B: Integer;
  end;

var
  Calls: Integer;
  Started: string;

function Twice(X: Integer): Integer;
function Describe(X: Integer): string;
function MakePair(A, B: Integer): TPair;

implementation

function Twice(X: Integer): Integer;
begin
  Inc(Calls);
  Result := X * 2;
end;

function Describe(X: Integer): string;
begin
  Inc(Calls);
  Result := Bracket(IntToStr(Twice(X)));
end;

function MakePair(A, B: Integer): TPair;
begin
  Result.A := A;
  Result.B := B;
end;

initialization
  Started := 'started';
end.
