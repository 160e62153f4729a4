program Routines;
uses SysUtils;
type
  TIntFunc = function(X: Integer): Integer;
  TProc = procedure(const S: string);
  TArr = array of Integer;
var
  total: Integer;
  f: TIntFunc;
  p: TProc;
  a: TArr;
  s: string;

function Twice(X: Integer): Integer;
begin
  Result := X * 2;
end;

function Square(X: Integer): Integer;
begin
  Square := X * X;   { assignment to the function name }
end;

procedure Swap(var A, B: Integer);
var T: Integer;
begin
  T := A; A := B; B := T;
end;

procedure AddTo(var Acc: Integer; X: Integer);
begin
  Acc := Acc + X;
end;

procedure MakePair(out Lo, Hi: Integer; const Base: Integer);
begin
  Lo := Base - 1;
  Hi := Base + 1;
end;

procedure Shout(const S: string);
begin
  WriteLn(UpperCase(S));
end;

procedure AppendBang(var S: string);
begin
  S := S + '!';
end;

function Sum(const Values: array of Integer): Integer;
var i: Integer;
begin
  Result := 0;
  for i := Low(Values) to High(Values) do
    Result := Result + Values[i];
end;

function IsEven(N: Integer): Boolean; forward;

function IsOdd(N: Integer): Boolean;
begin
  if N = 0 then Result := False else Result := IsEven(N - 1);
end;

function IsEven(N: Integer): Boolean;
begin
  if N = 0 then Result := True else Result := IsOdd(N - 1);
end;

function Fact(N: Integer): Int64;
begin
  if N <= 1 then Result := 1 else Result := N * Fact(N - 1);
end;

function Outer(N: Integer): Integer;
var Count: Integer;
  procedure Bump(K: Integer);
  begin
    Count := Count + K;
    if K > 1 then Bump(K - 1);
  end;
  function Inner: Integer;
  begin
    Bump(N);
    Result := Count * 10;
  end;
begin
  Count := 0;
  Result := Inner + Count;
end;

function FirstNeg(const Values: array of Integer): Integer;
var i: Integer;
begin
  Result := -1;
  for i := 0 to High(Values) do
    if Values[i] < 0 then
    begin
      Result := i;
      Exit;
    end;
  Result := -2;
end;

function Greet(const Name: string; Polite: Boolean = True): string;
begin
  if Polite then Result := 'Dear ' + Name else Result := 'Hi ' + Name;
end;

function Apply(F: TIntFunc; X: Integer): Integer;
begin
  Result := F(X);
end;

var x, y, lo, hi: Integer;
begin
  x := 3; y := 4;
  Swap(x, y);
  WriteLn(x, ' ', y, ' ', Twice(x), ' ', Square(y));
  total := 0;
  AddTo(total, 5); AddTo(total, 6);
  WriteLn(total);
  MakePair(lo, hi, 10);
  WriteLn(lo, ' ', hi);
  Shout('quiet');
  s := 'wow';
  AppendBang(s); AppendBang(s);
  WriteLn(s);
  WriteLn(Sum([1, 2, 3, 4]));
  SetLength(a, 3);
  a[0] := 10; a[1] := 20; a[2] := 30;
  WriteLn(Sum(a));
  WriteLn(IsEven(10), ' ', IsOdd(7), ' ', IsEven(3));
  WriteLn(Fact(20));
  WriteLn(Outer(4));
  WriteLn(FirstNeg([3, 1, -5, 2]), ' ', FirstNeg([1]));
  WriteLn(Greet('Ann'), ' / ', Greet('Bob', False));
  f := Twice;
  WriteLn(f(21), ' ', Apply(Square, 9), ' ', Apply(@Twice, 4));
  p := Shout;
  p('via pointer');
  WriteLn(Assigned(f));
  f := nil;
  WriteLn(Assigned(f));
end.
