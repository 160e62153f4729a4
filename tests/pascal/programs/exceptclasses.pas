program ExceptionClasses;
{$C+}
uses SysUtils, Classes;

procedure Check(E: Exception);
begin
  Write(E.ClassName, ':');
  if E is EMathError then Write(' math');
  if E is EIntError then Write(' int');
  if E is EExternal then Write(' external');
  if E is EListError then Write(' list');
  if E is EArgumentException then Write(' argument');
  if E is EConvertError then Write(' convert');
  if E is EAbort then Write(' abort');
  WriteLn;
end;

procedure Classify(Kind: Integer);
begin
  try
    case Kind of
      0: raise EOverflow.Create('over');
      1: raise EUnderflow.Create('under');
      2: raise EZeroDivide.Create('zero');
      3: raise EInvalidOp.Create('invalid');
      4: raise EDivByZero.Create('div');
      5: raise ERangeError.Create('range');
      6: raise EIntOverflow.Create('intover');
      8: raise EListError.Create('list');
      9: raise EArgumentException.Create('argument');
      10: raise EConvertError.Create('convert');
    end;
  except
    on E: EMathError do
    begin
      Write('EMathError handler: ');
      Check(E);
    end;
    on E: EIntError do
    begin
      Write('EIntError handler: ');
      Check(E);
    end;
    on E: EListError do
    begin
      Write('EListError handler: ');
      Check(E);
    end;
    on E: Exception do
    begin
      Write('Exception handler: ');
      Check(E);
    end;
  end;
end;

function Describe: string;
begin
  if ExceptObject = nil then
    Result := 'none'
  else
    Result := Exception(ExceptObject).ClassName + ' ' + Exception(ExceptObject).Message;
end;

var
  K: Integer;
begin
  for K := 0 to 10 do
    Classify(K);
  try
    raise Exception.CreateFmt('%d items in %s', [3, 'cart']);
  except
    on E: Exception do
      WriteLn(E.Message);
  end;
  try
    raise EConvertError.CreateFmt('bad value %s (%.1f%%)', ['x', 12.5]);
  except
    on E: EConvertError do
      WriteLn(E.ClassName, ': ', E.Message);
  end;
  try
    Abort;
    WriteLn('not reached');
  except
    on E: EAbort do
      WriteLn('aborted: ', E.ClassName);
  end;
  try
    Assert(1 + 1 = 2, 'arithmetic');
    WriteLn('assert passed');
    Assert(False, 'the list is empty');
  except
    on E: EAssertionFailed do
      WriteLn('assertion: ', Copy(E.Message, 1, Length('the list is empty')));
  end;
  WriteLn('outside: ', Describe);
  try
    raise EArgumentException.Create('negative count');
  except
    WriteLn('inside: ', Describe);
  end;
  try
    try
      raise EZeroDivide.Create('inner');
    except
      on E: EIntError do
        WriteLn('wrong handler');
    end;
  except
    on E: EMathError do
      WriteLn('outer caught ', E.Message);
  end;
end.
