program RuntimeErrors;
{ Every kind of run-time error arrives in the script as an exception it can catch;
  the last one is not caught and ends the run with the script error message. }
type
  TNums = array of Integer;
var
  n: TNums;
  list: TObject;
  z: Integer;

function Recurse(N: Integer): Integer;
begin
  Result := Recurse(N + 1) + 1;
end;

procedure Check(const What: string);
begin
  WriteLn(What);
end;

begin
  try
    Recurse(0);
  except
    on E: Exception do Check(E.ClassName + ': ' + E.Message);
  end;
  try
    SetLength(n, 2000000000);
  except
    on E: Exception do Check(E.ClassName + ': ' + E.Message);
  end;
  try
    list := nil;
    Check(list.ClassName);
  except
    on E: Exception do Check(E.ClassName + ': ' + E.Message);
  end;
  try
    list := TObject.Create;
    list.Free;
    list.Free;
  except
    on E: Exception do Check('freed twice: ' + E.Message);
  end;
  try
    Check(FloatToStr(StrToFloat('1,5x')));
  except
    on E: EConvertError do Check(E.ClassName + ': ' + E.Message);
  end;
  try
    Check(Copy('abc', 2, 1) + 'abc'[5]);
  except
    on E: ERangeError do Check('index: ' + E.Message);
  end;
  try
    raise Exception.Create('custom');
  except
    on E: Exception do Check(E.Message);
  end;
  z := 0;
  WriteLn('before');
  WriteLn(10 mod z);
  WriteLn('not reached');
end.
